// The time from a key to the screen that answers it, on the real window:
// each key is sent through the X server's test extension as a person's
// key would come, and the window's pixels are read back (shared memory,
// a fraction of a millisecond a look) until they change. The program draws
// nothing while it waits for a key, so the first change is its answer.
//   key_latency WINDOW ROUNDS KEY...    (keys as X keysym names: d b n Right)
// Prints one line per key with its median and slowest time; a key that
// changed nothing within a second is reported as such and not counted.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <dlfcn.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

// The test extension's one call used, looked up at run time: its headers
// are not needed to build this.
typedef int (*fake_key_fn)(Display*, unsigned int, int, unsigned long);
fake_key_fn fake_key = nullptr;

Display* display = nullptr;
Window window = 0;
XImage* image = nullptr;
XShmSegmentInfo segment;
std::size_t image_bytes = 0;

bool open_window(const char* id) {
    void* xtst = dlopen("libXtst.so.6", RTLD_NOW);
    if (xtst != nullptr) fake_key = reinterpret_cast<fake_key_fn>(dlsym(xtst, "XTestFakeKeyEvent"));
    display = XOpenDisplay(nullptr);
    if (fake_key == nullptr || display == nullptr || !XShmQueryExtension(display)) return false;
    window = static_cast<Window>(std::strtoul(id, nullptr, 0));
    XWindowAttributes a;
    if (!XGetWindowAttributes(display, window, &a)) return false;
    image = XShmCreateImage(display, a.visual, static_cast<unsigned>(a.depth), ZPixmap, nullptr, &segment,
                            static_cast<unsigned>(a.width), static_cast<unsigned>(a.height));
    if (image == nullptr) return false;
    image_bytes = static_cast<std::size_t>(image->bytes_per_line) * static_cast<std::size_t>(image->height);
    segment.shmid = shmget(IPC_PRIVATE, image_bytes, IPC_CREAT | 0600);
    if (segment.shmid < 0) return false;
    segment.shmaddr = image->data = static_cast<char*>(shmat(segment.shmid, nullptr, 0));
    segment.readOnly = False;
    bool ok = XShmAttach(display, &segment);
    XSync(display, False);
    shmctl(segment.shmid, IPC_RMID, nullptr);
    return ok;
}

void look(std::vector<char>& into) {
    XShmGetImage(display, window, image, 0, 0, AllPlanes);
    into.assign(image->data, image->data + image_bytes);
}

bool changed_from(const std::vector<char>& before) {
    XShmGetImage(display, window, image, 0, 0, AllPlanes);
    return std::memcmp(image->data, before.data(), image_bytes) != 0;
}

double millis_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Milliseconds from the key to the first change, -1 when none came.
double time_key(const char* name, std::vector<char>& screen) {
    KeySym sym = XStringToKeysym(name);
    unsigned int code = sym == NoSymbol ? 0 : XKeysymToKeycode(display, sym);
    if (code == 0) return -2;
    look(screen);
    auto start = std::chrono::steady_clock::now();
    fake_key(display, code, True, CurrentTime);
    fake_key(display, code, False, CurrentTime);
    XFlush(display);
    double took = -1;
    while (millis_since(start) < 1000) {
        if (changed_from(screen)) {
            took = millis_since(start);
            break;
        }
    }
    // Let the answer settle before the next key.
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    return took;
}

// Waits until the window has stood still for half a second (the library
// loaded and drawn), a minute at most.
void wait_until_still(std::vector<char>& screen) {
    auto start = std::chrono::steady_clock::now();
    look(screen);
    auto still_since = std::chrono::steady_clock::now();
    while (millis_since(start) < 60000 && millis_since(still_since) < 500) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (changed_from(screen)) {
            look(screen);
            still_since = std::chrono::steady_clock::now();
        }
    }
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: key_latency WINDOW ROUNDS KEY...\n");
        return 2;
    }
    if (!open_window(argv[1])) {
        std::fprintf(stderr, "key_latency: no window %s, or no XTEST or MIT-SHM\n", argv[1]);
        return 1;
    }
    int rounds = std::atoi(argv[2]);
    std::map<std::string, std::vector<double>> times;
    std::map<std::string, int> unchanged;
    std::vector<char> screen;
    wait_until_still(screen);
    for (int r = 0; r < rounds; ++r) {
        for (int k = 3; k < argc; ++k) {
            double t = time_key(argv[k], screen);
            if (t == -2) {
                std::fprintf(stderr, "key_latency: no key %s\n", argv[k]);
                return 2;
            }
            if (t < 0) ++unchanged[argv[k]];
            else times[argv[k]].push_back(t);
        }
    }
    std::vector<double> all;
    for (int k = 3; k < argc; ++k) {
        const std::vector<double>& v = times[argv[k]];
        if (v.empty() && unchanged[argv[k]] == 0) continue;   // listed twice
        double slowest = v.empty() ? 0 : *std::max_element(v.begin(), v.end());
        std::printf("key %-6s answered %3zu times: median %6.2f ms, slowest %6.2f ms; no change %d times\n", argv[k],
                    v.size(), median(v), slowest, unchanged[argv[k]]);
        all.insert(all.end(), v.begin(), v.end());
        times[argv[k]].clear();
        unchanged[argv[k]] = 0;
    }
    double slowest = all.empty() ? 0 : *std::max_element(all.begin(), all.end());
    std::printf("all keys: %zu answered, median %.2f ms, slowest %.2f ms\n", all.size(), median(all), slowest);
    return all.empty() ? 1 : 0;
}
