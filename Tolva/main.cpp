/*
 * Hands the command line to runProgram and returns its exit code.
 */
#include "Tolva/App/ProgramRun.h"

int main(int argc, char** argv)
{
    return Tolva::runProgram(argc, argv);
}
