# Tests of the configuration file reader.
