// The service's voice messages: uploads kept encoded with the codec, as the
// media page serves them.
#pragma once

#include <string>
#include <vector>

#include "testing/soap_service.h"

namespace kuv_test {

// The bytes of a Base64 text (standard alphabet, "=" padding); false for any
// other character or a broken length.
bool DecodeBase64(const std::string& text, std::string& bytes);

// Encodes the uploaded file (a 16-bit PCM WAV) with the codec; empty when the
// codec refused it, with the reason in `failed`.
std::string EncodeVoice(const std::string& wav, std::string& failed);

// The multi page: every stored message as a PlayVoice link.
std::string MultiPage(const std::vector<StoredVoice>& voices);

}  // namespace kuv_test
