// The copier.
#include "app/CommandLine.h"
#include "app/CopierMain.h"
#include <iostream>

int main(int argc, char** argv)
{
    // A status from HandleCommandLine ends the program with it; otherwise the copier runs.
    if (auto status = HandleCommandLine(argc, argv, std::cout, std::cerr))
        return *status;
    return RunCopier(argc, argv);
}
