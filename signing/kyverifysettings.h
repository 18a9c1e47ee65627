#ifndef KYVERIFYSETTINGS_H
#define KYVERIFYSETTINGS_H

// What signature checks trust, from the user settings: "signing/trustAnchors",
// a PEM file of authorities trusted beside the system's bundle, and
// "signing/rsaPublicKey", the PEM public key the engine's RSA helpers use when
// given none (empty by default: they then fail). Applied at start-up.
class KyVerifySettings
{
public:
    static void apply();
};

#endif
