// The packet is the smallest one that photo tools read a rating from: the packet wrapper with
// the byte-order mark in `begin`, one rdf:Description holding xmp:Rating as an attribute.
#include "filing/rating_sidecar.hpp"

#include "platform/file_ops.hpp"

namespace quenvo::filing {
namespace {

// The standard XMP packet id; `begin` holds U+FEFF as its three UTF-8 bytes.
constexpr const char* kPacketHeader =
    "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>";
constexpr const char* kMetaOpen = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">";
constexpr const char* kRdfOpen = " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">";
constexpr const char* kDescriptionStart =
    "  <rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" xmp:Rating=\"";
constexpr const char* kDescriptionEnd = "\"/>";
constexpr const char* kRdfClose = " </rdf:RDF>";
constexpr const char* kMetaClose = "</x:xmpmeta>";
constexpr const char* kPacketTrailer = "<?xpacket end=\"w\"?>";

}  // namespace

std::string rating_sidecar_text(std::uint8_t rating) {
  std::string text;
  text += kPacketHeader;
  text += '\n';
  text += kMetaOpen;
  text += '\n';
  text += kRdfOpen;
  text += '\n';
  text += kDescriptionStart;
  text += std::to_string(rating);
  text += kDescriptionEnd;
  text += '\n';
  text += kRdfClose;
  text += '\n';
  text += kMetaClose;
  text += '\n';
  text += kPacketTrailer;
  return text;
}

void write_rating_sidecar(const std::filesystem::path& sidecar, std::uint8_t rating) {
  if (rating == 0) return;
  // Exclusive creation: the photo's own sidecar, or anything else of that name, stays as it is.
  platform::write_new_file(sidecar, rating_sidecar_text(rating));
}

}  // namespace quenvo::filing
