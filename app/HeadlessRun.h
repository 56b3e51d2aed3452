#pragma once

namespace zelmar::host {

// True when the command line asks for a run without a window (--no-gui).
bool wantsNoGui(int argc, char** argv);
// The run without any widget and without an application object: the camera
// and the core, a progress line on a terminal, the summary, and with a
// ground truth or --export the figures (drawn off screen once the run is
// over). Returns the exit code.
int runHeadless(int argc, char** argv);

} // namespace zelmar::host
