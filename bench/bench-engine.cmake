# Benchmarks of the acquisition engine.
