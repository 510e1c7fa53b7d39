// The first, minimal stand-in for the game executable: a real 64-bit Windows program named
// ModernWarfare.exe whose digest and build identity (link time stamp, image size) the default
// release data set takes from the built file. It only reports that it ran.
#include <cstdio>

int main() {
    std::puts("standin-game: ModernWarfare.exe started");
    return 0;
}
