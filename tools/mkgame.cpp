// korva-mkgame DIR: writes the sample game directory DIR/vk1.
#include <cstdio>

#include "lib/sample_game.h"

int main(int argc, char **argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    if (!WriteSampleGame(argv[1])) {
        fprintf(stderr, "korva-mkgame: could not write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
