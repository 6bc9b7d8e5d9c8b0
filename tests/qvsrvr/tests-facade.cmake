# Tests of the facade area.
