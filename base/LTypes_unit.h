#pragma once
// Owning object lists, sorted key/value lists and the pair records of the foundation.
// Texts are byte strings; every comparison here is byte-wise and case-sensitive.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Root of everything a TMyList may own.
class TObject {
public:
    virtual ~TObject() = default;
};

int Min(int A, int B);
int Max(int A, int B);
// True when Value lies between the two bounds, both included, given in either order.
bool Between(int Value, int Bound1, int Bound2);

// Ordered list of owned objects. Clear and destruction free the items; Delete only drops
// the entry and leaves the item to whoever deleted it.
class TMyList {
public:
    TMyList() = default;
    virtual ~TMyList();
    TMyList(const TMyList&) = delete;
    TMyList& operator=(const TMyList&) = delete;

    void Clear();
    int getCount() const;
    TObject* GetItem(int Index) const;
    // Takes ownership of Item when it is stored; a rejected item is freed.
    void Insert(int Index, std::unique_ptr<TObject> Item);
    // Removes the entry without freeing its item: the caller owns it from now on.
    void Delete(int Index);
    // Removes the entry and hands its item back.
    std::unique_ptr<TObject> Extract(int Index);

private:
    std::vector<std::unique_ptr<TObject>> fList;
};

class TPairOfStrings : public TObject {
public:
    TPairOfStrings() = default;
    TPairOfStrings(std::string AKey, std::string AValue);
    std::string Key;
    std::string Value;
};

class TPairSomethingInt : public TObject {
public:
    int32_t IntValue = 0;
};

class TPairOfRealInt : public TPairSomethingInt {
public:
    double RealValue = 0.0;
};

class TPairOfStringInt : public TPairSomethingInt {
public:
    std::string StringValue;
};

// Pairs kept in ascending byte order of Key; keys unique and not empty.
class TListOfPairOfStrings : public TMyList {
public:
    void add(const std::string& Key, const std::string& Data);
    std::string getValue(const std::string& Key) const;
    int FindKey(const std::string& Key) const;
    int SearchKey(const std::string& Key, int Low, int High) const;
    TPairOfStrings* GetPair(int Index) const;
};
