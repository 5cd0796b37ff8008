/* Voice-message codec: converts 16-bit PCM WAV files to the compressed voice-message form
 * (a RIFF WAVE file with a "yMel" chunk) and back.
 *
 * Every function returns 1 when done and 0 on failure. Input that is already in the requested
 * form, or that the encoder does not take (not 16-bit), is written to the destination
 * unchanged. The destination appears only when it has been written in full.
 * The conversions of one process share no state, but each call is synchronous.
 */
#ifndef VOICE_CODEC_YMEL2_H
#define VOICE_CODEC_YMEL2_H

#ifdef __cplusplus
extern "C" {
#endif

#define YMEL2_API __attribute__((visibility("default")))

/* Encodes a 16-bit PCM WAV file into a compressed voice message. */
YMEL2_API int yMel2EncodeFileToFile(const char* source, const char* destination);

/* Encodes a 16-bit PCM WAV image held in memory. */
YMEL2_API int yMel2EncodeMemToFile(const void* buffer, unsigned int size, const char* destination);

/* Decodes a compressed voice message into a 16-bit PCM WAV file. */
YMEL2_API int yMel2DecodeFileToFile(const char* source, const char* destination);

/* Decodes a compressed voice message held in memory. */
YMEL2_API int yMel2DecodeMemToFile(const void* buffer, unsigned int size, const char* destination);

#ifdef __cplusplus
}
#endif

#endif /* VOICE_CODEC_YMEL2_H */
