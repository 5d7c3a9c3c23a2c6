/*
 * Tests omvi::kit::AES::qn_AESDecryptWithKey, which deciphers AES-128 block by block in ECB mode
 * and strips the padding. It returns nothing when the input length or the padding is malformed.
 * Ciphertexts come from encipherAES128ECB in the test support code.
 */
#include "runtime/kit/AES.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/LegacyCipher.h"

namespace {

// Turns each pair of hex digits into a byte, and a trailing odd digit is dropped. std::stoi throws
// on a pair that begins with a non-hex digit.
ns::Data hex(const std::string& text) {
  ns::Data out;
  for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
    out.push_back(static_cast<std::uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
  }
  return out;
}

TEST(AESTest, DecryptsTheStandardTestVectorBlockByBlock) {
  // FIPS-197 AES-128: each block deciphers on its own (ECB), then the padding block goes.
  const std::string key(
      reinterpret_cast<const char*>(hex("000102030405060708090a0b0c0d0e0f").data()), 16);
  ns::Data cipher = hex("69c4e0d86a7b0430d8cdb78070b4c55a");
  const ns::Data block = cipher;
  // The same cipher block appears twice, and both copies must decipher to the same plaintext. That
  // holds only when blocks are not chained.
  cipher.insert(cipher.end(), block.begin(), block.end());
  // The encipher call's output for empty input is the padding that decryption removes, and it is
  // appended as the last block.
  const ns::Data padding = omvi::testing::encipherAES128ECB({}, key);
  cipher.insert(cipher.end(), padding.begin(), padding.end());
  ns::Data expected = hex("00112233445566778899aabbccddeeff");
  expected.insert(expected.end(), expected.begin(), expected.end());
  EXPECT_EQ(omvi::kit::AES::qn_AESDecryptWithKey(cipher, key), expected);
}

TEST(AESTest, KeyTextIsCutOrZeroFilledToSixteenBytes) {
  const ns::Data plain = ns::dataFromString("the legacy bytes, longer than a block");
  EXPECT_EQ(omvi::kit::AES::qn_AESDecryptWithKey(
                omvi::testing::encipherAES128ECB(plain, "kqvtmzbwyrhxplfa"), "kqvtmzbwyrhxplfa"),
            plain);
  EXPECT_EQ(
      omvi::kit::AES::qn_AESDecryptWithKey(
          omvi::testing::encipherAES128ECB(plain, "kqvtmzbwyrhxplfa"), "kqvtmzbwyrhxplfa-and-more"),
      plain);
  // "short" is 5 bytes, so eleven NULs make the 16-byte key it is expected to be widened to.
  EXPECT_EQ(
      omvi::kit::AES::qn_AESDecryptWithKey(
          omvi::testing::encipherAES128ECB(plain, std::string("short\0\0\0\0\0\0\0\0\0\0\0", 16)),
          "short"),
      plain);
}

TEST(AESTest, RefusesDataThatIsNotWholePaddedBlocks) {
  const ns::Data plain = ns::dataFromString("0123456789");
  const ns::Data cipher = omvi::testing::encipherAES128ECB(plain, "kqvtmzbwyrhxplfa");
  EXPECT_FALSE(omvi::kit::AES::qn_AESDecryptWithKey({}, "kqvtmzbwyrhxplfa").has_value());
  // Input one byte short of whole blocks must be refused.
  EXPECT_FALSE(omvi::kit::AES::qn_AESDecryptWithKey(ns::Data(cipher.begin(), cipher.end() - 1),
                                                    "kqvtmzbwyrhxplfa")
                   .has_value());
  // A wrong key leaves garbage whose padding does not check out.
  EXPECT_FALSE(omvi::kit::AES::qn_AESDecryptWithKey(cipher, "aaaaaaaaaaaaaaaa").has_value());
}

}  // namespace
