// Benchmark of the series built-ins (part of formula-bench): see
// SeriesBench.cpp.
#pragma once

// Runs every series case over one stock of a million bars and over 5000
// stocks of 1000 bars, `repeats` times each; prints the figures and returns
// the number of cases that failed (did not compile or computed other
// values than the hand-written loop).
int RunSeriesBenchmarks(long repeats);
