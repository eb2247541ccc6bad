#include "StartUp.h"

// The player reads no command line: argv goes only to Qt's own start-up.
int main(int argc, char **argv) { return runPlayer(argc, argv); }
