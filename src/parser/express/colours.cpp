// Colours: a run of colour items (an expression, rgb and its kin, single channels) that ends at the first
// item that cannot belong to the colour already begun.
#include "foundation/userio.h"
#include "frontend/options.h"
#include "parser/express/internal.h"
#include "parser/tokenize.h"

namespace {

// rgb, rgbf, rgbft and rgbt: a value of the expected count, copied into the channels from red on.
void Read_Channels(Colour& colour, int expected, const char* keyword)
{
    EXPRESS value = {};
    // Read_Express promotes a narrower value to the count passed in, so rgb 0.5 gives 0.5 in three
    // channels without a warning. A colour identifier has five components, so after rgb it draws
    // the warning, and its filter and transmit are copied as well.
    int count = expected;
    Parse_Express(value, &count);
    if (count != expected)
        Warning(0, "Suspicious expression after %s.", keyword);
    for (int i = 0; i < count; i++)
        colour[i] = static_cast<float>(value[i]);
}

int Channel_Of(int id)
{
    switch (id) {
    case RED_TOKEN:
        return pRED;
    case GREEN_TOKEN:
        return pGREEN;
    case BLUE_TOKEN:
        return pBLUE;
    case TRANSMIT_TOKEN:
        return pTRANSM;
    default:  // FILTER_TOKEN, ALPHA_TOKEN
        return pFILTER;
    }
}

}  // namespace

void Parse_Colour(Colour& colour)
{
    Identifier_Rule rule(0);
    // Starting from Colour() gives the channels no item names their values. If no item follows at
    // all, the colour stays like this and no error is raised.
    colour = Colour();

    Get_Token();
    if (Token.Token_Id != COLOR_TOKEN)
        Unget_Token();

    // The loop increment sets this after the first accepted item, because continue runs the
    // increment and break does not.
    bool begun = false;
    for (;; begun = true) {
        Get_Token();
        const int id = Token.Token_Id;
        const bool colour_keyword = Token.Token_Category == TOKEN_COLOR_KEYWORD;

        // A full expression is accepted as the first item and replaces all five channels. Later it
        // belongs to whatever follows the colour, so it is pushed back.
        if (!colour_keyword && id != COLOR_TOKEN && (id == COLOUR_ID_TOKEN || Token_Begins_Expression())) {
            Unget_Token();
            if (begun)
                break;
            EXPRESS value = {};
            int count = 5;
            Parse_Express(value, &count);
            for (int i = 0; i < 5; i++)
                colour[i] = static_cast<float>(value[i]);
            continue;
        }

        switch (id) {
        case ALPHA_TOKEN:
            Warning(155, "Keyword ALPHA discontinued. Use FILTER instead.");
            [[fallthrough]];
        case RED_TOKEN:
        case GREEN_TOKEN:
        case BLUE_TOKEN:
        case FILTER_TOKEN:
        case TRANSMIT_TOKEN:
            // Overwrites one channel and keeps the others, so the last of two items for the same
            // channel wins.
            colour[Channel_Of(id)] = static_cast<float>(Parse_Float());
            continue;
        case RGB_TOKEN:
        case RGBF_TOKEN:
        case RGBFT_TOKEN:
        case RGBT_TOKEN:
            if (begun) {
                Unget_Token();
                // Leaves just the switch; the break after the switch then ends the loop.
                break;
            }
            if (id == RGB_TOKEN) {
                Read_Channels(colour, 3, "rgb");
            } else if (id == RGBF_TOKEN) {
                Read_Channels(colour, 4, "rgbf");
            } else if (id == RGBFT_TOKEN) {
                Read_Channels(colour, 5, "rgbft");
            } else {
                Read_Channels(colour, 4, "rgbt");
                // The fourth component was stored in the filter slot, so it must be moved before
                // that slot is cleared.
                colour[pTRANSM] = colour[pFILTER];
                colour[pFILTER] = 0.0f;
            }
            continue;
        case GRAY_TOKEN:
            continue;
        default:
            Unget_Token();
            break;
        }
        break;
    }
}
