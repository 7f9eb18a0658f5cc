// A photo worker for tests only (never installed): the real reader, except for photos whose file
// name starts with one of these words, which make it behave as a hostile file makes a reader:
//   crash  the worker dies of a memory fault
//   hang   the worker loops for ever
//   hog    the worker allocates until its address-space limit stops it
// This holds for every request a worker serves: a photo for a scan, a photo's shooting
// information, a detail crop and a sharpness map. A file with another name is read exactly as the
// shipped worker reads it.
#include <csignal>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "scan/photo_worker_service.hpp"

namespace {

bool starts_with(const std::string& name, const char* word) {
  return name.rfind(word, 0) == 0;
}

void misbehave_for(const std::filesystem::path& file) {
  const std::string name = file.filename().string();
  if (starts_with(name, "crash")) std::raise(SIGSEGV);
  if (starts_with(name, "hang")) {
    for (volatile bool spin = true; spin;) {
    }
  }
  if (starts_with(name, "hog")) {
    // Untouched blocks: the address-space limit counts them all the same, the machine does not.
    std::vector<std::unique_ptr<char[]>> blocks;
    for (;;) blocks.emplace_back(new char[16 << 20]);
  }
}

quenvo::core::Result<quenvo::core::Photo> hostile_read(const quenvo::scan::PhotoRequest& request) {
  misbehave_for(request.pair.main);
  return quenvo::scan::read_requested_photo(request);
}

quenvo::scan::PhotoInfo hostile_info(const std::filesystem::path& file) {
  misbehave_for(file);
  return quenvo::scan::read_photo_info(file);
}

quenvo::core::Result<quenvo::scan::DetailCrop> hostile_crop(
    const quenvo::scan::CropRequest& request, quenvo::scan::PictureKeep& keep) {
  misbehave_for(request.main);
  return quenvo::scan::make_requested_crop(request, keep);
}

quenvo::core::Result<quenvo::scan::SharpnessMap> hostile_sharpness(
    const std::filesystem::path& main) {
  misbehave_for(main);
  return quenvo::scan::sharpness_map(main);
}

}  // namespace

int main() {
  return quenvo::scan::run_photo_worker(hostile_read, hostile_info, hostile_crop,
                                        hostile_sharpness);
}
