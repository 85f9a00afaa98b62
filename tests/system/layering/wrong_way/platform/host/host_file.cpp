// The host's files may call the OS: none of these is refused.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
