#ifndef GF_KORVO_CSINGLETON_H
#define GF_KORVO_CSINGLETON_H

#include <atomic>

// Remembers the first living instance of T. Each client owns its own
// object; the pointer only names one of them.
template <class T>
class CSingleton
{
public:
    static T* GetInstance() { return Instance().load(); }

    CSingleton(const CSingleton&) = delete;
    CSingleton& operator=(const CSingleton&) = delete;

protected:
    CSingleton()
    {
        T* expected = nullptr;
        Instance().compare_exchange_strong(expected, static_cast<T*>(this));
    }
    ~CSingleton()
    {
        T* self = static_cast<T*>(this);
        Instance().compare_exchange_strong(self, nullptr);
    }

private:
    static std::atomic<T*>& Instance()
    {
        static std::atomic<T*> instance{nullptr};
        return instance;
    }
};

#endif
