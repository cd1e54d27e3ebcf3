/*
 * Hands the command line to modZov::Main and returns its result as the exit status.
 */
#include "modZov.h"

int main(int argc, char** argv)
{
    return modZov::Main(argc, argv);
}
