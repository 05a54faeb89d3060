// Reference server entry point.

#include "net/HttpClient.h"

#include <cstdio>
#include <cstring>

int main(int argc, char **argv) {
  Http::GlobalInit http;
  if (argc > 1 && std::strcmp(argv[1], "--help") != 0) {
    std::fprintf(stderr, "tarvel-server: unknown command '%s'\n", argv[1]);
    return 2;
  }
  std::printf("usage: tarvel-server --help\n");
  return 0;
}
