/*
 * Passes the command line to ProgramMain, whose result becomes the exit status.
 */
#include "app/startup.h"

int main(int argc, char** argv) { return tv::ProgramMain(argc, argv); }
