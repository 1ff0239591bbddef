// placeholder until the reader lands
namespace zz {}
