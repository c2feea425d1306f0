/*
 * Keys and finishes HMAC-SHA256 through the shared steps; keys over 64 bytes are hashed first.
 */
#include "crypto/hmac_sha256.h"

#include "crypto/hmac_keying.h"

CHMAC_SHA256::CHMAC_SHA256(const unsigned char* key, size_t keylen)
{
    KeyHMACHashers<CSHA256, 64>(outer, inner, key, keylen);
}

void CHMAC_SHA256::Finalize(unsigned char hash[OUTPUT_SIZE]) { FinishHMAC(outer, inner, hash); }
