/*
 * Copies the build-time values of config_values.h into a Config, the same ones on every call.
 */
#include "app/config.h"

#include "config_values.h"

namespace bv {

Config loadConfig() {
    Config c;
    c.links.thisGame = BV_CFG_STORE_LINK;
    c.links.moreGames = BV_CFG_MORE_GAMES_LINK;
    // The order has to stay KA, MU, PE, RO, NE: the links are told apart by position alone.
    c.links.sisterGames = {BV_CFG_SISTER_KA_LINK, BV_CFG_SISTER_MU_LINK, BV_CFG_SISTER_PE_LINK, BV_CFG_SISTER_RO_LINK,
                           BV_CFG_SISTER_NE_LINK};
    c.version = BV_CFG_VERSION;
    c.packageName = BV_CFG_PACKAGE_NAME;
    c.promotion.primaryAddress = BV_CFG_PROMO_SERVER_ADDRESS;
    c.promotion.fallbackHost = BV_CFG_PROMO_SERVER_HOST;
    c.promotion.signingText = BV_CFG_PROMO_SIGNING_TEXT;
    return c;
}

std::string gameVersion() { return BV_CFG_VERSION; }

}  // namespace bv
