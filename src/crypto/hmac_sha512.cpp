/*
 * Keys and finishes HMAC-SHA512 through the shared steps; keys up to 128 bytes go in unhashed.
 */
#include "crypto/hmac_sha512.h"

#include "crypto/hmac_keying.h"

CHMAC_SHA512::CHMAC_SHA512(const unsigned char* key, size_t keylen)
{
    KeyHMACHashers<CSHA512, 128>(outer, inner, key, keylen);
}

void CHMAC_SHA512::Finalize(unsigned char hash[OUTPUT_SIZE]) { FinishHMAC(outer, inner, hash); }
