// placeholder until the conversion run lands
namespace zz {}
