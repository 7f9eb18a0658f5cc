// The packet is the smallest one that photo tools read a rating from: the packet wrapper with
// the byte-order mark in `begin`, one rdf:Description holding xmp:Rating as an attribute.
#include "filing/rating_sidecar.hpp"

#include "platform/file_ops.hpp"

namespace quenvo::filing {
namespace {

// The standard XMP packet id; `begin` holds U+FEFF as its three UTF-8 bytes.
constexpr const char* PACKET_HEADER =
    "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>";
constexpr const char* META_OPEN = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">";
constexpr const char* RDF_OPEN =
    " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">";
constexpr const char* DESCRIPTION_START =
    "  <rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" xmp:Rating=\"";
constexpr const char* DESCRIPTION_END = "\"/>";
constexpr const char* RDF_CLOSE = " </rdf:RDF>";
constexpr const char* META_CLOSE = "</x:xmpmeta>";
constexpr const char* PACKET_TRAILER = "<?xpacket end=\"w\"?>";

}  // namespace

std::string rating_sidecar_text(std::uint8_t rating) {
  std::string text;
  text += PACKET_HEADER;
  text += '\n';
  text += META_OPEN;
  text += '\n';
  text += RDF_OPEN;
  text += '\n';
  text += DESCRIPTION_START;
  text += std::to_string(rating);
  text += DESCRIPTION_END;
  text += '\n';
  text += RDF_CLOSE;
  text += '\n';
  text += META_CLOSE;
  text += '\n';
  text += PACKET_TRAILER;
  return text;
}

void write_rating_sidecar(const std::filesystem::path& sidecar, std::uint8_t rating) {
  if (rating == 0) return;
  // Exclusive creation: the photo's own sidecar, or anything else of that name, stays as it is.
  platform::write_new_file(sidecar, rating_sidecar_text(rating));
}

}  // namespace quenvo::filing
