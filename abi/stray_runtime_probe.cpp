// Must not link as an installed library does (see abi/CMakeLists.txt).
__attribute__((visibility("default"))) int* StrayRuntimeProbe(int n) { return new int(n); }
