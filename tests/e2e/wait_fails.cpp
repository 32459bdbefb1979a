// Preloaded under the real program: SDL_WaitEvent fails from the moment the
// file named by TOVREK_FAIL_WAIT exists, as it does when the event source
// breaks. Until then every call goes to SDL's own.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>

union SDL_Event;

extern "C" int SDL_WaitEvent(SDL_Event* event) {
    using wait_function = int (*)(SDL_Event*);
    static wait_function real = nullptr;
    const char* trigger = std::getenv("TOVREK_FAIL_WAIT");
    if (trigger != nullptr && access(trigger, F_OK) == 0) return 0;
    if (real == nullptr) real = reinterpret_cast<wait_function>(dlsym(RTLD_NEXT, "SDL_WaitEvent"));
    return real(event);
}
