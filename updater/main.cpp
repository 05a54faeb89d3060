// Updater entry point.

#include "net/HttpClient.h"

#include <cstdio>

int main(int argc, char **) {
  Http::GlobalInit http;
  if (argc != 4) {
    std::fprintf(stderr, "usage: download URL FILE APPLICATION\n");
    return 2;
  }
  return 0;
}
