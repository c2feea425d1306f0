// The round that SHA-256 and SHA-512 share, over their word type: the same formula, with the two
// Sigma functions (their rotations differ) passed in by each hash. Pure inline functions.
#ifndef CORVANE_CRYPTO_SHA2_H
#define CORVANE_CRYPTO_SHA2_H

template <typename W> inline W Sha2Ch(W x, W y, W z) { return z ^ (x & (y ^ z)); }

// One round. Rather than shifting all eight working variables, callers rotate the argument
// order, so only d and h are written. Maj(a, b, c) is b ^ ((a ^ b) & (b ^ c)), and b ^ c is
// the a ^ b of the round before, carried in bc.
template <typename W, W (*SIGMA0)(W), W (*SIGMA1)(W)>
inline void Sha2Round(W a, W b, W /* c */, W& d, W e, W f, W g, W& h, W& bc, W kw)
{
    W ab = a ^ b;
    W t1 = h + kw + SIGMA1(e) + Sha2Ch(e, f, g);
    W t2 = SIGMA0(a) + (b ^ (ab & bc));
    bc = ab;
    d += t1;
    h = t1 + t2;
}

#endif // CORVANE_CRYPTO_SHA2_H
