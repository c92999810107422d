/*
 * Computes the SHA-256 of bytes that arrive in pieces of any size. Update completes the partial
 * block held in block_, passes whole 64-byte blocks straight from the input to Compress and keeps
 * the rest; FinishHex sends the padding through Update too, then resets the object for another
 * message. Compress chooses between processor instructions and portable code at each call; both
 * take and leave state_ in the same form, so the choice may change in mid-message.
 */
#include "platform/sha256.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace spotwise {
namespace {

constexpr std::uint32_t kRound[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

// n must be 1 to 31: with 0 the left shift would be by 32, which is undefined.
constexpr std::uint32_t RotateRight(std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

void CompressPortable(std::array<std::uint32_t, 8>& state, const std::uint8_t* block) {
  std::uint32_t w[64];
  // Words are read with the highest byte first on any machine: 61 62 63 80 becomes 0x61626380.
  for (int i = 0; i < 16; ++i) {
    w[i] = std::uint32_t{block[4 * i]} << 24 | std::uint32_t{block[4 * i + 1]} << 16 |
           std::uint32_t{block[4 * i + 2]} << 8 | std::uint32_t{block[4 * i + 3]};
  }
  for (int i = 16; i < 64; ++i) {
    const std::uint32_t s0 = RotateRight(w[i - 15], 7) ^ RotateRight(w[i - 15], 18) ^ (w[i - 15] >> 3);
    const std::uint32_t s1 = RotateRight(w[i - 2], 17) ^ RotateRight(w[i - 2], 19) ^ (w[i - 2] >> 10);
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  std::uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
  for (int i = 0; i < 64; ++i) {
    const std::uint32_t t1 =
        h + (RotateRight(e, 6) ^ RotateRight(e, 11) ^ RotateRight(e, 25)) + ((e & f) ^ (~e & g)) + kRound[i] + w[i];
    const std::uint32_t t2 = (RotateRight(a, 2) ^ RotateRight(a, 13) ^ RotateRight(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
    h = g;
    g = f;
    f = e;
    e = d + t1;
    d = c;
    c = b;
    b = a;
    a = t1 + t2;
  }
  // The rounds' result is added to the state before them, which chains each block to the ones
  // before it.
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
  state[4] += e;
  state[5] += f;
  state[6] += g;
  state[7] += h;
}

#if defined(__x86_64__) && defined(__GNUC__)
#define SPOTWISE_SHA_INSTRUCTIONS 1

// The SHA extensions do four rounds' message schedule and two rounds per
// instruction, several times the portable code's speed: a manifest's
// hashes are taken of every byte a report writes. The state is kept as the
// instructions want it, ABEF and CDGH.
__attribute__((target("sha,sse4.1"))) void CompressWithInstructions(std::array<std::uint32_t, 8>& state,
                                                                    const std::uint8_t* blocks, std::size_t count) {
  const __m128i byteOrder = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
  __m128i dcba = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&state[0]));
  __m128i hgfe = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&state[4]));
  // state_ loads with a in the lowest lane. Swapping lanes within pairs (0xB1) and reversing them
  // all (0x1B) lets one align and one blend gather a, b, e, f and c, d, g, h, with a and c in the
  // highest lanes.
  const __m128i cdab = _mm_shuffle_epi32(dcba, 0xB1);
  const __m128i efgh = _mm_shuffle_epi32(hgfe, 0x1B);
  __m128i abef = _mm_alignr_epi8(cdab, efgh, 8);
  __m128i cdgh = _mm_blend_epi16(efgh, cdab, 0xF0);
  for (; count > 0; --count, blocks += 64) {
    const __m128i abefBefore = abef, cdghBefore = cdgh;
    __m128i w[4];
    // Four words of the schedule a group, each from the four groups before.
    for (int group = 0; group < 16; ++group) {
      // w is a ring of four groups, and this entry still holds the words 16 back. The groups at
      // +1, +2 and +3 are those 12, 8 and 4 words back; aligning the last two by one word gives
      // the words 7 back that the portable schedule adds as w[i - 7].
      __m128i& words = w[group % 4];
      if (group < 4) {
        words = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks + 16 * group)), byteOrder);
      } else {
        const __m128i& previous = w[(group + 3) % 4];
        words = _mm_sha256msg2_epu32(
            _mm_add_epi32(_mm_sha256msg1_epu32(words, w[(group + 1) % 4]), _mm_alignr_epi8(previous, w[(group + 2) % 4], 4)),
            previous);
      }
      __m128i message = _mm_add_epi32(words, _mm_loadu_si128(reinterpret_cast<const __m128i*>(&kRound[4 * group])));
      // Two rounds yield a new ABEF, while the old ABEF becomes the new CDGH. So the variables
      // trade roles here and trade back in the second call, which takes the upper two message
      // words, moved down by the shuffle.
      cdgh = _mm_sha256rnds2_epu32(cdgh, abef, message);
      message = _mm_shuffle_epi32(message, 0x0E);
      abef = _mm_sha256rnds2_epu32(abef, cdgh, message);
    }
    abef = _mm_add_epi32(abef, abefBefore);
    cdgh = _mm_add_epi32(cdgh, cdghBefore);
  }
  const __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
  const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
  dcba = _mm_blend_epi16(feba, dchg, 0xF0);
  hgfe = _mm_alignr_epi8(dchg, feba, 8);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[0]), dcba);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[4]), hgfe);
}

// CPUID: SSE4.1 is bit 19 of ECX in leaf 1, SHA bit 29 of EBX in leaf 7.
bool ProcessorHasInstructions() {
  // A leaf the processor does not have makes the call return 0, which counts as no instructions.
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (!__get_cpuid(1, &a, &b, &c, &d) || !(c & (1u << 19))) return false;
  return __get_cpuid_count(7, 0, &a, &b, &c, &d) && (b & (1u << 29));
}
#else
bool ProcessorHasInstructions() { return false; }
#endif

std::atomic<bool> instructionsAllowed{true};

bool UseInstructions() {
  static const bool available = ProcessorHasInstructions();
  return available && instructionsAllowed.load(std::memory_order_relaxed);
}

}  // namespace

bool Sha256::UsesProcessorInstructions() { return UseInstructions(); }

// Acts on every Sha256 in the process from its next Compress; true cannot turn on what the
// processor lacks.
void Sha256::AllowProcessorInstructions(bool allowed) { instructionsAllowed.store(allowed); }

Sha256::Sha256() { Reset(); }

void Sha256::Reset() {
  state_ = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  used_ = 0;
  length_ = 0;
}

void Sha256::Compress(const std::uint8_t* blocks, std::size_t count) {
#if defined(SPOTWISE_SHA_INSTRUCTIONS)
  if (UseInstructions()) {
    CompressWithInstructions(state_, blocks, count);
    return;
  }
#endif
  for (; count > 0; --count, blocks += 64) CompressPortable(state_, blocks);
}

void Sha256::Update(std::string_view bytes) {
  const auto* in = reinterpret_cast<const std::uint8_t*>(bytes.data());
  std::size_t left = bytes.size();
  length_ += left;
  if (used_ > 0) {
    // used_ stays below 64 between calls. With 60 bytes held and 10 arriving, 4 complete the block
    // and 6 are left to be kept below.
    const std::size_t take = std::min(left, block_.size() - used_);
    std::memcpy(block_.data() + used_, in, take);
    used_ += take;
    in += take;
    left -= take;
    if (used_ < block_.size()) return;
    Compress(block_.data(), 1);
    used_ = 0;
  }
  Compress(in, left / 64);
  in += left / 64 * 64;
  left %= 64;
  if (left > 0) std::memcpy(block_.data(), in, left);
  used_ = left;
}

std::string Sha256::FinishHex() {
  // Taken before the padding, since Update adds the padding bytes to length_ as well.
  const std::uint64_t bits = length_ * 8;
  const std::uint8_t one = 0x80;
  Update(std::string_view(reinterpret_cast<const char*>(&one), 1));
  // Zeros run up to byte 56, leaving 8 for the length. A 3-byte message takes 52 of them and ends
  // in one block; a 60-byte one takes 3 to fill its block and 56 more in a second.
  const std::uint8_t zero = 0;
  while (used_ != 56) Update(std::string_view(reinterpret_cast<const char*>(&zero), 1));
  std::uint8_t tail[8];
  for (int i = 0; i < 8; ++i) tail[i] = static_cast<std::uint8_t>(bits >> (56 - 8 * i));
  // Brings used_ to 64, so Update compresses the last block and state_ is final.
  Update(std::string_view(reinterpret_cast<const char*>(tail), 8));
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (const std::uint32_t word : state_) {
    // Highest digit first, leading zeros kept, so each word gives exactly eight digits.
    for (int shift = 28; shift >= 0; shift -= 4) hex += kDigits[(word >> shift) & 0xf];
  }
  Reset();
  return hex;
}

}  // namespace spotwise
