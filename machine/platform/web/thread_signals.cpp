// A page has one thread and no signals: the stopping code's hand-over of a
// signal to the program's thread (machine/run/stopping.cpp) never happens
// there, and emscripten's C library without threads has no pthread_kill.
#include <pthread.h>

#include <cerrno>

extern "C" int pthread_kill(pthread_t, int) { return ESRCH; }
