/* The DER, PEM and X.509 readers on small hand-made inputs; real
 * certificates are read in checks_test.cpp. */
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "der.h"

namespace
{

std::vector<uint8_t> Bytes(std::initializer_list<int> list)
{
    std::vector<uint8_t> ab;
    for (int b : list)
        ab.push_back(uint8_t(b));
    return ab;
}

TEST(PackDer, ReadsOneElementWithinItsBounds)
{
    struct Case
    {
        const char *pszWhat;
        std::vector<uint8_t> ab;
        bool fOk;
        size_t cbContent, cbTotal;
    } const aCases[] = {
        {"short form", Bytes({0x04, 0x02, 0xAA, 0xBB, 0xCC}), true, 2, 4},
        {"long form, one length byte", Bytes({0x04, 0x81, 0x01, 0xAA}), true, 1, 4},
        {"long form, two length bytes", Bytes({0x04, 0x82, 0x00, 0x01, 0xAA}), true, 1, 5},
        {"empty contents", Bytes({0x05, 0x00}), true, 0, 2},
        {"contents past the end", Bytes({0x04, 0x03, 0xAA, 0xBB}), false, 0, 0},
        {"long length past the end", Bytes({0x04, 0x84, 0xFF, 0xFF, 0xFF, 0xFF, 0x00}), false, 0, 0},
        {"indefinite length", Bytes({0x30, 0x80, 0x00, 0x00}), false, 0, 0},
        {"five length bytes", Bytes({0x04, 0x85, 0, 0, 0, 0, 1, 0xAA}), false, 0, 0},
        {"length bytes missing", Bytes({0x04, 0x82, 0x00}), false, 0, 0},
        {"high tag number", Bytes({0x1F, 0x01, 0x00}), false, 0, 0},
        {"one byte", Bytes({0x04}), false, 0, 0},
    };
    for (const Case &c : aCases)
    {
        PackDerTlv tlv;
        EXPECT_EQ(PackDerRead(c.ab.data(), c.ab.size(), tlv), c.fOk) << c.pszWhat;
        if (c.fOk)
        {
            EXPECT_EQ(tlv.cbContent, c.cbContent) << c.pszWhat;
            EXPECT_EQ(tlv.cbTotal, c.cbTotal) << c.pszWhat;
            EXPECT_EQ(tlv.pbContent, c.ab.data() + c.cbTotal - c.cbContent) << c.pszWhat;
        }
    }
}

TEST(PackDer, OidText)
{
    struct Case
    {
        std::vector<uint8_t> ab;
        const char *pszText;
    } const aCases[] = {
        {Bytes({0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x03, 0x03}), "1.3.6.1.5.5.7.3.3"},
        {Bytes({0x55, 0x1D, 0x25}), "2.5.29.37"},
        {Bytes({0x09, 0x92, 0x26}), "0.9.2342"},
        {Bytes({0x88, 0x37}), "2.999"},
        {Bytes({0x2B, 0x86}), ""}, /* an arc cut short */
        {Bytes({}), ""},
        {Bytes({0x2B, 0x81, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00}), ""}, /* over 64 bits */
    };
    for (const Case &c : aCases)
    {
        PackDerTlv oid;
        oid.bTag = PACK_DER_OID;
        oid.pbContent = c.ab.data();
        oid.cbContent = c.ab.size();
        EXPECT_EQ(PackDerOidText(oid), c.pszText);
    }
}

TEST(PackDer, PemLabelAndBlocks)
{
    const std::string strText = "\n  -----BEGIN CERTIFICATE-----\nAQID\nBA==\n-----END CERTIFICATE-----\n"
                                "-----BEGIN PRIVATE KEY-----\nBQ==\n-----END PRIVATE KEY-----\n"
                                "-----BEGIN CERTIFICATE-----\r\nBgc=\r\n-----END CERTIFICATE-----\r\n";
    const uint8_t *pb = reinterpret_cast<const uint8_t *>(strText.data());
    std::string strLabel;
    ASSERT_TRUE(PackPemLabel(pb, strText.size(), strLabel));
    EXPECT_EQ(strLabel, "CERTIFICATE");
    std::vector<std::vector<uint8_t>> blocks;
    ASSERT_TRUE(PackPemDecode(pb, strText.size(), "CERTIFICATE", blocks));
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0], Bytes({1, 2, 3, 4}));
    EXPECT_EQ(blocks[1], Bytes({6, 7}));

    const char *apszBad[] = {
        "-----BEGIN CERTIFICATE-----\nAQID\n",                                /* no end line */
        "-----BEGIN CERTIFICATE-----\nAQ*D\n-----END CERTIFICATE-----\n",     /* not base64 */
        "-----BEGIN CERTIFICATE-----\nAQIDB\n-----END CERTIFICATE-----\n",    /* a lone last digit */
        "-----BEGIN CERTIFICATE-----\nAQ==AQ==\n-----END CERTIFICATE-----\n", /* digits after padding */
    };
    for (const char *psz : apszBad)
    {
        std::vector<std::vector<uint8_t>> none;
        EXPECT_FALSE(PackPemDecode(reinterpret_cast<const uint8_t *>(psz), strlen(psz), "CERTIFICATE", none)) << psz;
    }
    const char *pszNotPem = "0\x82 binary";
    EXPECT_FALSE(PackPemLabel(reinterpret_cast<const uint8_t *>(pszNotPem), strlen(pszNotPem), strLabel));
}

} // namespace
