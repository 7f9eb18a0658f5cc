// The worker's side of photo reading: the loop that a photo worker program runs.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>

#include "core/result.hpp"
#include "platform/face_finder.hpp"
#include "scan/photo_worker_protocol.hpp"

namespace quenvo::scan {

// Memory one photo may take in a worker, on top of what the worker has mapped when it starts.
inline constexpr std::uint64_t PHOTO_MEMORY_BUDGET_BYTES = std::uint64_t(400) << 20;

// Exit statuses of a worker program.
inline constexpr int WORKER_DONE = 0;            // the scan closed its socket
inline constexpr int WORKER_STARTUP_FAILED = 2;  // not started by a scan, or its limit failed
inline constexpr int WORKER_BAD_REQUEST = 3;     // a request that does not parse
inline constexpr int WORKER_OUT_OF_MEMORY = 4;   // answered "too large" and ended

// Makes the record of one requested photo, or says why there is none.
using PhotoReader = std::function<core::Result<core::Photo>(const PhotoRequest& request)>;

// Reads the shooting information of one requested file.
using InfoReader = std::function<PhotoInfo(const std::filesystem::path& file)>;

// Makes the detail crop one request asks for (its file included), or says why there is none,
// with the picture the worker keeps between the loupe's requests.
using CropMaker =
    std::function<core::Result<DetailCrop>(const CropRequest& request, PictureKeep& keep)>;

// Measures the sharpness map of the photo whose main file is given, or says why there is none.
using SharpnessReader =
    std::function<core::Result<SharpnessMap>(const std::filesystem::path& main)>;

// Finds the faces of one requested photo with the worker's own finder.
using FaceReader =
    std::function<core::Result<PhotoFaces>(const FacesRequest& request, platform::FaceFinder&)>;

// The face reader of the installed worker program: read_photo_faces.
core::Result<PhotoFaces> read_requested_faces(const FacesRequest& request,
                                              platform::FaceFinder& finder);

// The crop maker of the installed worker program: detail_crop, keeping the picture of a
// progressive JPEG for the next regions of the same photo.
core::Result<DetailCrop> make_requested_crop(const CropRequest& request, PictureKeep& keep);

// The whole life of a worker: checks that it was started by one of our programs, caps its own
// address space (PHOTO_MEMORY_BUDGET_BYTES above what it has mapped), then answers requests one
// by one until its user closes the socket. Returns the exit status. The face finder is made at the
// first request for faces (loading its model takes a few seconds and a hundred megabytes, which a
// worker that only reads photos for a scan never pays) and kept for the worker's life; the
// loupe's kept picture lives as long as the worker, until a crop of another photo replaces it.
int run_photo_worker(const PhotoReader& read, const InfoReader& read_info = read_photo_info,
                     const CropMaker& crop = make_requested_crop,
                     const SharpnessReader& measure_sharpness = sharpness_map,
                     const FaceReader& read_faces = read_requested_faces);

// The reader of the installed worker program: read_photo.
core::Result<core::Photo> read_requested_photo(const PhotoRequest& request);

}  // namespace quenvo::scan
