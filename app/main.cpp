#include "StartUp.h"

// The player takes the file to play from its command line; start-up hands Qt
// only the program's name.
int main(int argc, char **argv) { return runPlayer(argc, argv); }
