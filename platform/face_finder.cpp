// FaceFinder over dlib. dlib reports failures (a damaged model file, an allocation that fails) by
// throwing; every call into it is caught here and turned into a value.
#include "platform/face_finder.hpp"

#include <cstring>
#include <exception>
#include <new>
#include <system_error>
#include <utility>

#include <dlib/image_processing.h>
#include <dlib/image_processing/frontal_face_detector.h>

#include "platform/child_process.hpp"
#include "platform/reader_texts.hpp"

namespace quenvo::platform {

// Finds faces in a one-channel picture and, when a landmark model could be loaded, adds 68 points
// to each face. The constructor tries the given paths in order and leaves the outcome in the
// shared Models object: a predictor with an empty problem text, or no predictor and a reason.
// find() consults that state for each box. Exhausted memory leaves both as std::bad_alloc, while
// other standard exceptions become text.
struct FaceFinder::Models {
  dlib::frontal_face_detector detector = dlib::get_frontal_face_detector();
  std::optional<dlib::shape_predictor> landmarks;
  std::string problem;
};

std::vector<std::filesystem::path> landmark_model_places() {
  return {running_program_dir() / LANDMARK_MODEL_NAME,
          std::filesystem::path(DEBIAN_LANDMARK_MODEL)};
}

FaceFinder::FaceFinder(const std::vector<std::filesystem::path>& model_places)
    : models_(std::make_unique<Models>()) {
  // Stays only if no place holds a regular file. Each rejected model overwrites it, so after two
  // bad ones the text names the second.
  models_->problem = "no face landmark model found";
  for (const std::filesystem::path& place : model_places) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(place, error)) continue;
    try {
      // Loaded into a local first, so a model that fails halfway or has the wrong point count
      // never reaches landmarks.
      dlib::shape_predictor model;
      dlib::deserialize(place.string()) >> model;
      if (model.num_parts() != LANDMARK_COUNT) {
        models_->problem = "face landmark model " + place.string() + " has no 68 points";
        continue;
      }
      models_->landmarks = std::move(model);
      models_->problem.clear();
      return;
    } catch (const std::bad_alloc&) {
      throw;  // the worker's memory limit: its owner answers "too large"
    } catch (const std::exception& e) {
      models_->problem = "face landmark model " + place.string() + " unreadable: " + e.what();
    }
  }
}

// Defaulted here because unique_ptr needs the complete Models to delete it. A moved-from finder
// holds a null models_, so it may only be assigned to or destroyed.
FaceFinder::FaceFinder(FaceFinder&&) noexcept = default;
FaceFinder& FaceFinder::operator=(FaceFinder&&) noexcept = default;
FaceFinder::~FaceFinder() = default;

bool FaceFinder::has_landmarks() const {
  return models_->landmarks.has_value();
}

const std::string& FaceFinder::model_problem() const {
  return models_->problem;
}

core::Result<std::vector<FoundFace>> FaceFinder::find(const Picture& grey) {
  if (grey.channels != 1 || !grey.is_whole())
    return core::Failure{reader_text(ReaderText::face_needs_grey)};
  try {
    // dlib takes rows before columns, hence height first.
    dlib::array2d<unsigned char> image(long(grey.height), long(grey.width));
    for (std::uint32_t y = 0; y < grey.height; ++y)
      std::memcpy(&image[long(y)][0], grey.row(y), grey.width);

    std::vector<FoundFace> faces;
    for (const dlib::rectangle& box : models_->detector(image, MIN_FACE_SCORE)) {
      // dlib's edges are inclusive: left 10 and right 89 give width 80.
      FoundFace face{double(box.left()), double(box.top()), double(box.width()),
                     double(box.height()), std::nullopt};
      if (models_->landmarks) {
        const dlib::full_object_detection shape = (*models_->landmarks)(image, box);
        std::array<FacePoint, LANDMARK_COUNT> points{};
        // The constructor's num_parts() check keeps these indices in range.
        for (std::size_t i = 0; i < LANDMARK_COUNT; ++i)
          points[i] = {double(shape.part(i).x()), double(shape.part(i).y())};
        face.landmarks = points;
      }
      faces.push_back(face);
    }
    return faces;
  } catch (const std::bad_alloc&) {
    // Must precede the std::exception handler, which would also catch this.
    throw;
  } catch (const std::exception& e) {
    return core::Failure{reader_text(ReaderText::face_failed, std::string(e.what()))};
  }
}

}  // namespace quenvo::platform
