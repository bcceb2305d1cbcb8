// A program's constructors run before main, also where the start goes
// through the old entry point of a glibc floor (see abi/CMakeLists.txt).
namespace {

int g_nByAttribute = 0;
__attribute__((constructor)) void MarkStarted() { g_nByAttribute = 1; }

volatile int g_nSeed = 2;
int g_nByInitialiser = g_nSeed;  // not a constant: set when the program starts

}  // namespace

int main() { return g_nByAttribute == 1 && g_nByInitialiser == 2 ? 0 : 1; }
