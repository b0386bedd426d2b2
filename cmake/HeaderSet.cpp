// Compiles nothing of its own: its target only carries a set of
// precompiled headers for the other targets.
