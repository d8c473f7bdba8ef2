/* The floor the launch benchmark measures against: the launcher's system calls, in its order, and no more. */
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

/* Turns its own path from /proc/self/exe into the bundle's Resources directory and works from
   there. It takes the version token from the record, checks and uses up the start markers, then
   loads the versioned game library and calls its entry with the command line unchanged. Loading
   errors are printed through fail; a failed path lookup or chdir returns 255 silently. */
static int present(const char* path) {
    struct stat status;
    return stat(path, &status) == 0;
}

static int fail(const char* what, const char* reason) {
    printf("Vexlar Error: %s: %s.\n", what, reason ? reason : "the loader gave no reason");
    fflush(stdout);
    return 255;
}

static int is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

/* Reads in the launcher's chunk size, so that a long record costs the same number of reads. */
static void read_version(char* version, size_t capacity) {
    char chunk[8192];
    size_t length = 0;
    /* Kept across reads, so a token split between chunks, "1." ending one and "0" opening the
       next, still comes out as "1.0". */
    int in_token = 0;
    const int fd = open("version-binary.txt", O_RDONLY);
    if (fd < 0) return;
    for (;;) {
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n <= 0) break;
        ssize_t i = 0;
        if (!in_token)
            while (i < n && is_space(chunk[i])) ++i;
        if (i < n) in_token = 1;
        while (i < n && !is_space(chunk[i]) && length + 1 < capacity) version[length++] = chunk[i++];
        /* Bytes left over mean that the token has ended or version is full; a chunk used up to its
           end calls for another read. */
        if (i < n) break;
    }
    version[length] = '\0';
    close(fd);
}

int main(int argc, char** argv) {
    char resources[1024];
    const ssize_t length = readlink("/proc/self/exe", resources, sizeof resources);
    /* Room for "Resources" even where it is longer than "MacOS/<exe>", which it replaces. */
    if (length <= 0 || (size_t)length + sizeof "Resources" >= sizeof resources) return 255;
    resources[length] = '\0';
    char* macos = strstr(resources, "/Contents/MacOS/");
    if (!macos) return 255;
    strcpy(macos + strlen("/Contents/"), "Resources");
    if (chdir(resources) != 0) return 255;

    char version[256];
    read_version(version, sizeof version);

    if (!present("inital_run")) {
        /* Each repeated check is another stat call; merging the two would take a system call out
           of the floor. */
        if (!present("inital_run")) {
            FILE* marker = fopen("inital_run", "w");
            if (marker) fclose(marker);
        }
    } else if (present("startup")) {
        if (present("startup")) remove("startup");
    } else {
        puts("Vexlar Error: The game has previously not started up correctly.\n"
             "If this problem persists, please install the latest version.");
        fflush(stdout);
    }

    /* The fixed text takes 30 characters and version at most 255, so with the terminator 286 of
       these 320 bytes are used. */
    char library_path[sizeof version + 64];
    snprintf(library_path, sizeof library_path, "cmp-binary-%s/game_library.dylib", version);
    void* library = dlopen(library_path, RTLD_NOW);
    if (!library) return fail("Could not load library", dlerror());
    int (*entry)(int, char**) = (int (*)(int, char**))dlsym(library, "library_main");
    if (!entry) return fail("Could not find function", dlerror());
    /* The game's return value is dropped: a nonzero exit status would make launch_bench's run
       throw. */
    entry(argc, argv);
    dlclose(library);
    return 0;
}
