// Program entry of the player. Until the game subsystem exists it only parses the options.
#include <cstdio>
#include <cstring>

#include "platform/platform.h"

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--headless") == 0)
            plat::SetHeadless(true);
    }
    return 0;
}
