// The run-time start-up of the PC: boots the model and connects it to this
// terminal before main runs, as a DOS program finds its machine ready, then
// hands main its arguments. Linked with --wrap=main, so the C run-time's call
// of main arrives here once every static object is constructed.
#include "host/host.h"

extern "C" int __real_main(int argc, char** argv, char** envp);

extern "C" int __wrap_main(int argc, char** argv, char** envp) {
    host::hostStart();
    return __real_main(argc, argv, envp);
}
