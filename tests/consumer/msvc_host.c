/* A Windows host built as Microsoft's toolchain builds one: clang in Microsoft mode, linked by
 * lld-link against the package's sceneapi_wrapper.lib. It uses no C runtime, so no Windows SDK or
 * runtime headers are needed: it writes the small scene to msvc_host.rdscene in the current
 * folder and says so on the standard output. */
#include "small_scene.h"

/* The three kernel32 functions used, declared in place of <windows.h>. */
typedef void* HANDLE;
__declspec(dllimport) HANDLE __stdcall GetStdHandle(unsigned long which);
__declspec(dllimport) int __stdcall WriteFile(HANDLE file, const void* data, unsigned long size,
                                              unsigned long* written, void* overlapped);
__declspec(dllimport) __declspec(noreturn) void __stdcall ExitProcess(unsigned int code);

/* The mark the compiler sets when floating point is used; the C runtime defines it otherwise. */
int _fltused;

static void say(const char* text) {
    unsigned long length = 0;
    unsigned long written = 0;
    while (text[length] != 0) ++length;
    WriteFile(GetStdHandle((unsigned long)-11), text, length, &written, 0);
}

void __stdcall host_main(void) {
    static const kiv_wchar path[] = {'m', 's', 'v', 'c', '_', 'h', 'o', 's', 't',
                                     '.', 'r', 'd', 's', 'c', 'e', 'n', 'e', 0};
    char version[4];
    getVersion(version);
    if (write_small_scene(path) != 0) {
        say("msvc_host: could not write msvc_host.rdscene\n");
        ExitProcess(1);
    }
    say("msvc_host: wrote msvc_host.rdscene (scene interface ");
    say(version);
    say(")\n");
    ExitProcess(0);
}
