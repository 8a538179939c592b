/*
 * Implements a list that owns its objects and, on top of it, a key/value list kept sorted by
 * bisection. add and getValue both ask FindKey for a position and then compare the key there,
 * because the position is also where a missing key would go. The order rests on add being the way
 * in: the inherited Insert checks neither order nor item type. Misuse is reported through
 * Messenger and the call then returns, without throwing.
 */
#include "base/LTypes_unit.h"

#include "base/ltrace_unit.h"

int Min(int A, int B) { return A < B ? A : B; }
int Max(int A, int B) { return A < B ? B : A; }

bool Between(int Value, int Bound1, int Bound2) { return Min(Bound1, Bound2) <= Value && Value <= Max(Bound1, Bound2); }

TMyList::~TMyList() { Clear(); }

void TMyList::Clear() { fList.clear(); }

int TMyList::getCount() const { return static_cast<int>(fList.size()); }

TObject* TMyList::GetItem(int Index) const
{
    // The pointer is borrowed: the list still owns the item, and Clear or destruction makes the
    // pointer invalid. A bad index gives null.
    TObject* Result = nullptr;
    if (Index < 0 || Index >= getCount())
        Messenger.Error("TMyList.GetItem[", Index, "] : index hors limites");
    else if (!fList[static_cast<size_t>(Index)])
        Messenger.Error("TMyList.GetItem : resultat nil");
    else
        Result = fList[static_cast<size_t>(Index)].get();
    if (!Result)
        Messenger.Error("TMyList.GetItem : Result est nil");
    return Result;
}

void TMyList::Insert(int Index, std::unique_ptr<TObject> Item)
{
    if (!Item) {
        Messenger.Error("llTypes_Unit:TMyList.Insert:Non Assigned Item");
        return;
    }
    if (Index < 0) {
        Messenger.Error("llTypes_Unit:TMyList.Insert: index negatif ", Index);
        return;
    }
    // An index equal to the count is allowed and appends.
    if (Index > getCount()) {
        Messenger.Error("llTypes_Unit:TMyList.Insert: index trop grand ", Index);
        return;
    }
    fList.insert(fList.begin() + Index, std::move(Item));
}

void TMyList::Delete(int Index)
{
    // The item outlives its entry: ownership passes to the caller, as documented.
    (void)Extract(Index).release();
}

std::unique_ptr<TObject> TMyList::Extract(int Index)
{
    if (Index < 0 || Index >= getCount()) {
        Messenger.Error("lTypes_Unit:TMyList.Delete : Bad index ", Index);
        return nullptr;
    }
    auto Item = std::move(fList[static_cast<size_t>(Index)]);
    fList.erase(fList.begin() + Index);
    return Item;
}

TPairOfStrings::TPairOfStrings(std::string AKey, std::string AValue)
    : Key(std::move(AKey)), Value(std::move(AValue)) { }

// The cast is unchecked, so this list may hold nothing but TPairOfStrings items.
TPairOfStrings* TListOfPairOfStrings::GetPair(int Index) const { return static_cast<TPairOfStrings*>(GetItem(Index)); }

int TListOfPairOfStrings::SearchKey(const std::string& Key, int Low, int High) const
{
    // Iterative form of the recursive bisection: each step narrows [Low, High] exactly as
    // the recursive call would.
    for (;;) {
        // An empty list arrives as Low 0, High -1 and gives 0, the place of its first entry.
        if (Low > High)
            return Low;
        const std::string& LowKey = GetPair(Low)->Key;
        if (Key == LowKey)
            return Low;
        const std::string& HighKey = GetPair(High)->Key;
        if (Key == HighKey)
            return High;
        if (Key < LowKey)
            return Low;
        if (Key > HighKey)
            return High + 1;
        // Here Key lies strictly between both end keys, so dropping one end cannot skip it. With
        // keys a, c, e and a search for d, Mid is 1 and the range becomes [1, 1]; d is above c, so
        // the result is 2, where d belongs.
        const int Mid = (Low + High) / 2;
        if (Key < GetPair(Mid)->Key) {
            Low = Low + 1;
            High = Mid;
        } else {
            Low = Mid;
            High = High - 1;
        }
    }
}

int TListOfPairOfStrings::FindKey(const std::string& Key) const { return SearchKey(Key, 0, getCount() - 1); }

void TListOfPairOfStrings::add(const std::string& Key, const std::string& Data)
{
    if (Key.empty()) {
        Messenger.Error("LTypes_Unit:TListOfPairOfStrings.add: cle vide");
        return;
    }
    if (Data.empty())
        Messenger.Warning("LTypes_Unit:TListOfPairOfStrings.add: data vide");
    const int Pos = FindKey(Key);
    // The bound is tested first because Pos equals the count when Key sorts after every entry, and
    // GetPair would return null there.
    if (Pos >= getCount() || GetPair(Pos)->Key != Key) {
        Insert(Pos, std::make_unique<TPairOfStrings>(Key, Data));
    } else {
        Messenger.Error("LTypes_Unit:TListOfPairOfStrings.add:clé deja existante : " + Key);
        // A repeated key is reported as an error, yet the new value replaces the old one.
        GetPair(Pos)->Value = Data;
    }
}

std::string TListOfPairOfStrings::getValue(const std::string& Key) const
{
    const int Pos = FindKey(Key);
    if (Pos < 0 || Pos >= getCount() || GetPair(Pos)->Key != Key) {
        // A missing key and a stored empty value both return an empty string; only the warning
        // tells them apart.
        Messenger.Warning("TListOfPairOfStrings.getValue: parametre n'existe pas : " + Key);
        return {};
    }
    return GetPair(Pos)->Value;
}
