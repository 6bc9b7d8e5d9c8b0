# Benchmarks of the driver call layer.
