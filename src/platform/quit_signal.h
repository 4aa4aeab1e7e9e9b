// The termination signals as a request to end: SIGTERM and SIGINT end the program the way its
// window's close button does, at any time (in play, in a message box, in a dialog), and the
// instance lock's holder hears a later start asking it to come forward. A program that has not
// ended some seconds after the signal (held by a call that blocks) is ended by it.
#pragma once

namespace plat {

// Catches SIGTERM and SIGINT from now on, in place of SDL.
void CatchQuitSignals();
// True from the first caught signal on: boxes and dialogs answer at once.
bool QuitSignalled();
// True once after a signal: the message queue turns it into the windows' close request.
bool TakeQuitSignal();
// A box or dialog has given its close answer to the signal: the program now ends in order
// (writing its files, closing its devices), so the deadline becomes the one for that.
void QuitSignalAnswered();

// Catches the request of a later start (SIGUSR1) to bring the windows forward.
void CatchRaiseRequests();
// True once after such a request.
bool TakeRaiseRequest();

}  // namespace plat
