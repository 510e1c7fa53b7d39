// A test program that fails: planted into the kit by the kit's own test, which expects the runner
// to report it as failed and go on.
#include <cstdio>

int main() {
    std::puts("planted failure: this program always fails");
    return 3;
}
