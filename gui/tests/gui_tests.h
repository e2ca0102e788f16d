#pragma once

// Each test file runs its Qt Test classes; the main program runs them all.
namespace orvo::test {

int RunMainWindowTests(int argc, char** argv);
int RunQtViewTests(int argc, char** argv);
int RunDesktopAppTests(int argc, char** argv);
int RunWindowUpdateTests(int argc, char** argv);
int RunSelectionWindowTests(int argc, char** argv);

}  // namespace orvo::test
