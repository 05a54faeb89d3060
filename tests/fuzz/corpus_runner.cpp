// Runs a fuzz harness without libFuzzer: every file of the folders (or the
// files) given, then a fixed number of mutations of each (bit flips,
// truncations, insertions, deletions, copies), drawn from a fixed seed so
// that a failure comes back on the next run. A brief fuzz for the test
// build; scripts/fuzz.sh runs the real one.
//
//   corpus_runner [--mutations N] [--max-seconds S] PATH...

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace {

using Octets = std::vector<uint8_t>;

Octets lire(const std::filesystem::path &chemin) {
  std::ifstream f(chemin, std::ios::binary);
  return Octets(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

void executer(const Octets &o) {
  // A copy of exactly the input's size, so that a read past its end is seen.
  auto *copie = static_cast<uint8_t *>(std::malloc(o.empty() ? 1 : o.size()));
  if (!o.empty()) std::memcpy(copie, o.data(), o.size());
  LLVMFuzzerTestOneInput(copie, o.size());
  std::free(copie);
}

// Bytes that the parsers treat specially.
const uint8_t kSpeciaux[] = {0x00, 0xff, 0x80, 0xc3, 0x1b, '<',  '>', '/', '"',
                             '\'', '%',  '&',  '=',  '+',  '{',  '}', '[', ']',
                             ':',  ',',  '\\', '-',  '\r', '\n', ';', '9'};

void muter(Octets &o, std::mt19937 &alea) {
  auto tirer = [&](size_t n) { return n == 0 ? size_t(0) : size_t(alea() % n); };
  switch (alea() % 7) {
    case 0:  // bit flip
      if (!o.empty()) o[tirer(o.size())] ^= uint8_t(1u << (alea() % 8));
      break;
    case 1:  // truncation
      o.resize(tirer(o.size() + 1));
      break;
    case 2:  // a special byte inserted
      o.insert(o.begin() + tirer(o.size() + 1), kSpeciaux[tirer(sizeof kSpeciaux)]);
      break;
    case 3:  // a random byte written over another
      if (!o.empty()) o[tirer(o.size())] = uint8_t(alea());
      break;
    case 4: {  // a run deleted
      if (o.empty()) break;
      const size_t debut = tirer(o.size());
      const size_t n = 1 + tirer(std::min<size_t>(16, o.size() - debut));
      o.erase(o.begin() + debut, o.begin() + debut + n);
      break;
    }
    case 5: {  // a run copied elsewhere
      if (o.empty() || o.size() > (1u << 20)) break;
      const size_t debut = tirer(o.size());
      const size_t n = 1 + tirer(std::min<size_t>(64, o.size() - debut));
      const Octets morceau(o.begin() + debut, o.begin() + debut + n);
      o.insert(o.begin() + tirer(o.size() + 1), morceau.begin(), morceau.end());
      break;
    }
    default:  // a special byte written over another
      if (!o.empty()) o[tirer(o.size())] = kSpeciaux[tirer(sizeof kSpeciaux)];
      break;
  }
}

}  // namespace

int main(int argc, char **argv) {
  long mutations = 2000;
  double maxSecondes = 30;
  std::vector<std::filesystem::path> fichiers;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--mutations" && i + 1 < argc) {
      mutations = std::atol(argv[++i]);
    } else if (a == "--max-seconds" && i + 1 < argc) {
      maxSecondes = std::atof(argv[++i]);
    } else if (std::filesystem::is_directory(a)) {
      for (const auto &e : std::filesystem::directory_iterator(a))
        if (e.is_regular_file()) fichiers.push_back(e.path());
    } else if (std::filesystem::is_regular_file(a)) {
      fichiers.push_back(a);
    } else {
      std::fprintf(stderr, "corpus_runner: %s: no such file or folder\n", a.c_str());
      return 2;
    }
  }
  if (fichiers.empty()) {
    std::fprintf(stderr, "corpus_runner: no input\n");
    return 2;
  }
  std::sort(fichiers.begin(), fichiers.end());

  const auto debut = std::chrono::steady_clock::now();
  auto ecoule = [&] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - debut).count();
  };
  long executions = 0;
  bool coupe = false;
  for (size_t f = 0; f < fichiers.size(); ++f) {
    const Octets graine = lire(fichiers[f]);
    executer(graine);
    ++executions;
    std::mt19937 alea(0x7a72u + uint32_t(f));
    for (long m = 0; m < mutations && !coupe; ++m) {
      Octets o = graine;
      const int n = 1 + int(alea() % 4);
      for (int k = 0; k < n; ++k) muter(o, alea);
      executer(o);
      ++executions;
      // Only a guard against a machine far slower than expected: the count
      // above is what the test is sized on.
      if ((m & 63) == 0 && ecoule() > maxSecondes) coupe = true;
    }
  }
  std::printf("corpus_runner: %zu seeds, %ld executions in %.1f s%s\n", fichiers.size(), executions,
              ecoule(), coupe ? " (time guard reached, mutations cut short)" : "");
  return 0;
}
