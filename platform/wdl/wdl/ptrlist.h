#pragma once
// Pointer list (container stand-in); owning operations delete the elements they remove.
#include <cstddef>
#include <vector>

template <class T>
class WDL_PtrList {
public:
  WDL_PtrList() = default;
  WDL_PtrList(const WDL_PtrList&) = delete;
  WDL_PtrList& operator=(const WDL_PtrList&) = delete;

  int GetSize() const { return static_cast<int>(mList.size()); }
  T* Get(int i) const { return i >= 0 && i < GetSize() ? mList[static_cast<size_t>(i)] : nullptr; }
  T* const* GetList() const { return mList.empty() ? nullptr : mList.data(); }
  T* Add(T* p) {
    mList.push_back(p);
    return p;
  }
  // Inserts p before index i (clamped to 0..size).
  T* Insert(int i, T* p) {
    if (i < 0) i = 0;
    if (i > GetSize()) i = GetSize();
    mList.insert(mList.begin() + i, p);
    return p;
  }
  int Find(const T* p) const {
    for (int i = 0; i < GetSize(); ++i)
      if (mList[static_cast<size_t>(i)] == p) return i;
    return -1;
  }
  void Delete(int i, bool deleteElement = false) {
    if (i < 0 || i >= GetSize()) return;
    T* p = mList[static_cast<size_t>(i)];
    mList.erase(mList.begin() + i);
    if (deleteElement) delete p;
  }
  // Deletes from the last element to the first.
  void Empty(bool deleteElements = false) {
    if (deleteElements) {
      while (!mList.empty()) {
        T* p = mList.back();
        mList.pop_back();
        delete p;
      }
    }
    mList.clear();
    mList.shrink_to_fit();
  }

private:
  std::vector<T*> mList;
};
